include_guard(GLOBAL)
posturion_add_gtest(sim_render_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/worker_render_test.cpp
  LIBS posturion_sim_render)
