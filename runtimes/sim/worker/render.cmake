# Synthetic depth and colour images of the simulated sensors (Qt-free).
include_guard(GLOBAL)
add_library(posturion_sim_render STATIC ${CMAKE_CURRENT_LIST_DIR}/render.cpp)
target_link_libraries(posturion_sim_render PUBLIC posturion_options)
set_target_properties(posturion_sim_render PROPERTIES POSITION_INDEPENDENT_CODE ON)
# The per-pixel ray tracing is written to vectorise; it needs the vectoriser
# a sqrt that does not report to errno and no floating-point traps (masked anyway).
target_compile_options(posturion_sim_render PRIVATE -fno-math-errno -fno-trapping-math $<$<NOT:$<CONFIG:Debug>>:-O3>)
