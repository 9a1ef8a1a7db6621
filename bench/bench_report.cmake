# Report runs of 100,000 observations; the PDF one needs a QGuiApplication,
# hence its own main.
if(POSTURION_BUILD_GUI)
  add_executable(bench_report ${CMAKE_CURRENT_LIST_DIR}/bench_report.cpp)
  target_link_libraries(bench_report PRIVATE posturion_options posturion_report_pdf posturion_test_support
    benchmark::benchmark Qt6::Gui)
  target_compile_definitions(bench_report PRIVATE
    POSTURION_SHIPPED_PROJECT="${PROJECT_SOURCE_DIR}/owas/report/owas.rav")
  set_target_properties(bench_report PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
