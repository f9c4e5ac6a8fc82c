ic_bench(game_bench game_bench.cpp)
target_link_libraries(game_bench PRIVATE ic_scenes ic_input ic_physics ic_audio ic_ui ic_ads)
