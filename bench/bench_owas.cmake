posturion_add_bench(bench_owas ${CMAKE_CURRENT_LIST_DIR}/bench_owas.cpp)
target_link_libraries(bench_owas PRIVATE posturion_owas_core)
