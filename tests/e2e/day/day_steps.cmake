# The operator's steps of a working day, shared by the day's tests (tests/e2e) and its
# benchmark (bench/e2e), and the configuration plug-in of the day (file mode, text
# protocol, factory type 57) that fd_e2e_day_plugins places where a program looks for configuration plug-ins.
# Included by both (whichever comes first defines them).
if(TARGET e2e_day_steps)
  return()
endif()
fd_static_library(e2e_day_steps ${CMAKE_CURRENT_LIST_DIR}/day_steps.cpp)
target_include_directories(e2e_day_steps PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(e2e_day_steps PUBLIC fdclient_windows portui_testing)

add_library(e2e_cfgplug SHARED ${CMAKE_CURRENT_LIST_DIR}/e2e_cfgplug.cpp)
fd_target_defaults(e2e_cfgplug)
target_link_libraries(e2e_cfgplug PRIVATE libportui)
set_target_properties(e2e_cfgplug PROPERTIES PREFIX "" OUTPUT_NAME "libcfgpanel_e2e" CXX_VISIBILITY_PRESET hidden
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e_day/plugin/config/libcfgpanel_e2e)

# fd_e2e_day_plugins(<target>): the day's configuration plug-in beside the program.
function(fd_e2e_day_plugins target)
  add_dependencies(${target} e2e_cfgplug)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:${target}>/plugin/config/libcfgpanel_e2e
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:e2e_cfgplug>
            $<TARGET_FILE_DIR:${target}>/plugin/config/libcfgpanel_e2e/)
endfunction()
