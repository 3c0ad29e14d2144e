# Puts beside Windows programs exactly the DLLs they and their plugins load, found by reading
# their imports as Windows' loader does; for the zip, also a copy of the program, everything
# stripped, the licence texts of what it ships, and the zip itself; with it, the installer made
# of the same folder.
#   cmake -DSETTINGS=file -DPROGRAMS="a.exe;b.exe" -DSTAGE=dir
#         [-DLICENSES="file;file" -DZIP=file [-DMSI=file -DWXS=file -DICON=file -DVERSION=v]]
#         -P deploy.cmake
# SETTINGS sets SEARCH (the folders with the DLLs), PLUGIN_DIR and PLUGINS (the plugins to
# ship, relative to it), and the tools OBJDUMP, STRIP, WIXL and WIXL_HEAT.
cmake_minimum_required(VERSION 3.25)
include("${SETTINGS}")

if(ZIP)
    file(REMOVE_RECURSE "${STAGE}")
    file(MAKE_DIRECTORY "${STAGE}/licenses")
    file(COPY ${LICENSES} DESTINATION "${STAGE}/licenses")
    foreach(program IN LISTS PROGRAMS)
        get_filename_component(name "${program}" NAME)
        file(COPY "${program}" DESTINATION "${STAGE}")
        execute_process(COMMAND "${STRIP}" "${STAGE}/${name}" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "${name} could not be stripped")
        endif()
    endforeach()
endif()

set(modules)
foreach(plugin IN LISTS PLUGINS)
    get_filename_component(folder "${plugin}" DIRECTORY)
    file(COPY "${PLUGIN_DIR}/${plugin}" DESTINATION "${STAGE}/${folder}")
    list(APPEND modules "${PLUGIN_DIR}/${plugin}")
endforeach()

# Windows matches DLL names without regard to case: every DLL of the search folders by its name
# in lower case.
foreach(dir IN LISTS SEARCH)
    file(GLOB dlls "${dir}/*.dll")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" name)
        if(NOT DEFINED "path_${name}")
            set("path_${name}" "${dll}")
        endif()
    endforeach()
endforeach()

# What the programs and plugins import, and what that imports in turn.
set(queue ${PROGRAMS} ${modules})
set(found)
set(system)
while(queue)
    list(POP_FRONT queue file)
    execute_process(COMMAND "${OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "the imports of ${file} could not be read")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
    foreach(import IN LISTS imports)
        string(REGEX REPLACE "^DLL Name: " "" name "${import}")
        string(TOLOWER "${name}" name)
        if(DEFINED "path_${name}")
            if(NOT "${path_${name}}" IN_LIST found)
                list(APPEND found "${path_${name}}")
                list(APPEND queue "${path_${name}}")
            endif()
        elseif(NOT name IN_LIST system)
            list(APPEND system "${name}")
        endif()
    endforeach()
endwhile()
file(COPY ${found} DESTINATION "${STAGE}")
if(NOT ZIP)
    return()
endif()
foreach(dll IN LISTS found)
    get_filename_component(name "${dll}" NAME)
    execute_process(COMMAND "${STRIP}" --strip-unneeded "${STAGE}/${name}" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "${name} could not be stripped")
    endif()
endforeach()

get_filename_component(top "${STAGE}" NAME)
get_filename_component(parent "${STAGE}" DIRECTORY)
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip "${top}"
    WORKING_DIRECTORY "${parent}" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "the zip could not be made")
endif()
# What was not found in the search folders is Windows' own; were anything else missing, the
# tests of the zip, which run it in a fresh Wine prefix, would not see it start.
list(LENGTH found count)
list(JOIN system ", " system)
list(JOIN PLUGINS ", " plugins)
message(STATUS "${ZIP}: the program, ${plugins} and ${count} DLLs; from Windows: ${system}")

if(NOT MSI)
    return()
endif()
# The installer lists the folder's files with wixl-heat; its sources are left beside the folder,
# where another version can be built from them (the installer's tests do).
file(COPY "${WXS}" DESTINATION "${parent}")
file(COPY_FILE "${ICON}" "${parent}/tolvar.ico")
file(GLOB_RECURSE files RELATIVE "${parent}" "${STAGE}/*")
list(SORT files)
list(JOIN files "\n" listed)
file(WRITE "${parent}/files.txt" "${listed}\n")
execute_process(COMMAND "${WIXL_HEAT}" -p "${top}/" --directory-ref INSTALLDIR
    --component-group Files --var var.Stage
    INPUT_FILE "${parent}/files.txt" OUTPUT_FILE "${parent}/files.wxs" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "the installer's file list could not be made")
endif()
get_filename_component(wxs "${WXS}" NAME)
execute_process(COMMAND "${WIXL}" -a x64 -D Version=${VERSION} -D Stage=${top} -D Icon=tolvar.ico
    -o "${MSI}" ${wxs} files.wxs
    WORKING_DIRECTORY "${parent}" RESULT_VARIABLE failed ERROR_VARIABLE said)
if(failed OR said)
    message(FATAL_ERROR "wixl could not make the installer: ${said}")
endif()
message(STATUS "${MSI}: the same files, installed per user")
