ic_bench(ui_bench ui_bench.cpp)
target_link_libraries(ui_bench PRIVATE ic_ui)
