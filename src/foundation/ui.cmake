# foundation_ui: the foundation's windows over Qt (the markup tool tip in tooltip/, the
# controls in controls/), a static library on top of libportui. Included from the top
# list after src/port/ui, so the Qt-free foundation library stays as it is.
find_package(Qt6 REQUIRED COMPONENTS Widgets Gui)
find_package(X11 REQUIRED)
set(FD_FOUNDATION_UI_SOURCES)
foreach(part tooltip controls)
  file(GLOB part_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${part}/*.cpp)
  list(APPEND FD_FOUNDATION_UI_SOURCES ${part_sources})
endforeach()
fd_static_library(foundation_ui ${FD_FOUNDATION_UI_SOURCES})
target_link_libraries(foundation_ui PUBLIC libportui foundation Qt6::Widgets Qt6::Gui PRIVATE X11::X11)
