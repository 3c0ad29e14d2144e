# Makes the page's folder of FILES and LICENSES (in licenses/) at STAGE, with a twin of each of
# the files named in COMPRESSED compressed with gzip (FILE.gz) and with Brotli (FILE.br) beside it
# for servers that serve precompressed files, and the service worker that keeps them all, made
# from WORKER (precache.cmake); and ZIP of it, whose entries lie in one folder, NAME.
#   cmake -DFILES="a;b" -DLICENSES="c;d" -DCOMPRESSED="b" -DWORKER=service-worker.js
#       -DSTAGE=dir -DNAME=name -DZIP=file -P stage.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/licenses")
file(COPY ${FILES} DESTINATION "${STAGE}")
file(COPY ${LICENSES} DESTINATION "${STAGE}/licenses")
foreach(name IN LISTS COMPRESSED)
    execute_process(COMMAND gzip -9 -n -k "${STAGE}/${name}" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND brotli -q 11 -k "${STAGE}/${name}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(FOLDER "${STAGE}")
set(TEMPLATE "${WORKER}")
include("${CMAKE_CURRENT_LIST_DIR}/precache.cmake")

get_filename_component(parent "${ZIP}" DIRECTORY)
set(folder "${parent}/.${NAME}")
file(REMOVE_RECURSE "${folder}")
file(MAKE_DIRECTORY "${folder}")
file(COPY "${STAGE}/" DESTINATION "${folder}/${NAME}")
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip "${NAME}"
    WORKING_DIRECTORY "${folder}" RESULT_VARIABLE failed)
file(REMOVE_RECURSE "${folder}")
if(failed)
    message(FATAL_ERROR "${ZIP} could not be made")
endif()
