# Redraws the icons into WORK and compares them with the committed ones.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${TOOL} ${WORK} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the drawing tool failed: ${rc}")
endif()
foreach(name 32x32.png 128x128.png 128x128@2x.png icon.ico icon.icns window_icon.inc)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name} ${ICONS}/${name}
                  RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "icons/${name} differs from what the tool draws; run the `icons` target")
  endif()
endforeach()
