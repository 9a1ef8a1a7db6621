# Frame time of the 3D view; needs a display (run under xvfb-run for the software renderer).
if(POSTURION_BUILD_GUI)
  posturion_add_bench(bench_scene ${CMAKE_CURRENT_LIST_DIR}/bench_scene.cpp)
  target_link_libraries(bench_scene PRIVATE posturion_scene)
endif()
