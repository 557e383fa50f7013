# The literal reference builder, shared by tests/meshing and bench/meshing
# (the benchmark build leaves tests/ out, so either folder may define it).
if(NOT TARGET dravik_meshing_reference)
  dravik_library(dravik_meshing_reference
    SOURCES ${CMAKE_SOURCE_DIR}/tests/meshing/naive_mesh_builder.cpp
    DEPS dravik_world)
endif()
