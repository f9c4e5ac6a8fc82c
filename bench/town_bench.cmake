if(TARGET ic_multiplayer)
  ic_bench(town_bench town_bench.cpp)
  target_link_libraries(town_bench PRIVATE ic_scenes ic_multiplayer ic_traffic ic_net ic_input ic_physics ic_ui)
endif()
