# Checks the include order of one sub-folder of a layered library: no file of
# LIBRARY/LAYER may include a header of a sub-folder listed after it (HIGHER).
# Run by the build before the sub-folder compiles (kelvora_add_library LAYERS);
# a wrong include stops the build with the file and the line.
#   cmake -DLIBRARY=paint -DLAYER=panels -DHIGHER=room,displays -DFOLDER=<dir>
#         -DSTAMP=<file> -P kelvora_layer_check.cmake
string(REPLACE "," ";" higher "${HIGHER}")
file(GLOB files "${FOLDER}/*.h" "${FOLDER}/*.cpp")
set(faults "")
foreach(f IN LISTS files)
  file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"${LIBRARY}/")
  foreach(line IN LISTS lines)
    foreach(h IN LISTS higher)
      if(line MATCHES "\"${LIBRARY}/${h}/")
        string(APPEND faults "\n  ${f}: ${line} (${LIBRARY}/${LAYER} comes before ${LIBRARY}/${h})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "An include runs up the order of ${LIBRARY}:${faults}")
endif()
file(TOUCH "${STAMP}")
