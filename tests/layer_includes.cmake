# The layer rule's other half: no #include climbs out of a folder with "..". Headers are named
# from the root and found through a library's include path, which offers only its own layer and
# those below (CMakeLists.txt); a quoted include is looked for beside the including file first,
# so "../editor/editor.h", or "console/../editor/editor.h" through the path, would reach any
# layer. Every .cpp and .h under ROOT/<each of FOLDERS> is read; each climbing include is named
# as "file: line", and any makes the script fail.
#
#   cmake -DROOT=<folder> -DFOLDERS=<folder;...> -P layer_includes.cmake
set(climbing "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?\\.\\.[/\">]")
set(found 0)
foreach(folder ${FOLDERS})
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.h)
  list(SORT files)
  foreach(file ${files})
    file(STRINGS ${file} lines REGEX "${climbing}")
    file(RELATIVE_PATH shown ${ROOT} ${file})
    foreach(line ${lines})
      message("${shown}: ${line}")
      math(EXPR found "${found} + 1")
    endforeach()
  endforeach()
endforeach()
if(found GREATER 0)
  message(FATAL_ERROR "${found} include(s) climb with \"..\"; name the header from the root")
endif()
