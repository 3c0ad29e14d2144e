# Writes FOLDER/service-worker.js from TEMPLATE for the page in FOLDER: the name of every file
# the page loads (every file there but the worker's own, the precompressed twins FILE.gz and
# FILE.br, which a server sends in place of FILE, and the licences, which the page never loads:
# 0.2 MB less on each first visit) with the SHA-256 of its contents, and the build's name, the
# SHA-256 of that list. A build whose files are the same is the same build: its worker, byte for
# byte.
#   cmake -DFOLDER=dir -DTEMPLATE=service-worker.js -P precache.cmake
cmake_minimum_required(VERSION 3.25)
file(GLOB_RECURSE names RELATIVE "${FOLDER}" "${FOLDER}/*")
list(FILTER names EXCLUDE REGEX "^(service-worker\\.js|licenses/.*|.*\\.gz|.*\\.br)$")
list(SORT names)
set(entries "")
foreach(name IN LISTS names)
    file(SHA256 "${FOLDER}/${name}" hash)
    string(APPEND entries "\n    \"${name}\": \"${hash}\",")
endforeach()
string(SHA256 BUILD "${entries}")
string(REGEX REPLACE ",$" "\n" FILES "{${entries}")
string(APPEND FILES "}")
configure_file("${TEMPLATE}" "${FOLDER}/service-worker.js" @ONLY)
