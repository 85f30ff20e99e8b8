# OpenGL 3.3 core entry points, generated at build time by glad (zt_glad), and GLFW 3 (glfw).
find_program(ZT_GLAD_PROGRAM glad REQUIRED)
find_package(glfw3 3.3 REQUIRED)

set(ZT_GLAD_DIR ${CMAKE_BINARY_DIR}/glad)
add_custom_command(
  OUTPUT ${ZT_GLAD_DIR}/src/gl.c ${ZT_GLAD_DIR}/include/glad/gl.h ${ZT_GLAD_DIR}/include/KHR/khrplatform.h
  COMMAND ${ZT_GLAD_PROGRAM} --quiet --reproducible --api gl:core=3.3 --extensions= --out-path ${ZT_GLAD_DIR} c
  COMMENT "Generating the OpenGL 3.3 core loader"
  VERBATIM)
add_library(zt_glad STATIC ${ZT_GLAD_DIR}/src/gl.c)
target_include_directories(zt_glad SYSTEM PUBLIC ${ZT_GLAD_DIR}/include)
target_compile_options(zt_glad PRIVATE -w)
target_link_libraries(zt_glad PUBLIC ${CMAKE_DL_LIBS})
