# Repaint time of the OWAS window over a long run; needs a display (run under xvfb-run).
if(POSTURION_BUILD_GUI)
  posturion_add_bench(bench_owas_ui ${CMAKE_CURRENT_LIST_DIR}/bench_owas_ui.cpp)
  target_link_libraries(bench_owas_ui PRIVATE posturion_owas_ui Qt6::Widgets)
endif()
