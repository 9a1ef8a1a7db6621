# posturion-assess on a one-hour recording against parsing it.
posturion_add_bench(bench_assess ${CMAKE_CURRENT_LIST_DIR}/bench_assess.cpp)
target_link_libraries(bench_assess PRIVATE posturion_assess_core posturion_sim_worker)
