# Makes the page's folder of FILES and LICENSES (in licenses/) at STAGE, and ZIP of it, whose
# entries lie in one folder, NAME.
#   cmake -DFILES="a;b" -DLICENSES="c;d" -DSTAGE=dir -DNAME=name -DZIP=file -P stage.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/licenses")
file(COPY ${FILES} DESTINATION "${STAGE}")
file(COPY ${LICENSES} DESTINATION "${STAGE}/licenses")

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
