# Every third-party dependency, found once for the whole tree.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# Boost 1.81: Asio and Beast (headers), JSON and URL (compiled), UUID (headers).
find_package(Boost 1.81 REQUIRED COMPONENTS json url)
find_package(OpenSSL 3 REQUIRED)
find_package(yaml-cpp REQUIRED)
find_package(fmt REQUIRED)
find_package(tomlplusplus REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n data)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)

# merovan_asio: Asio with C++20 coroutines, Beast and OpenSSL. Include it only
# in the few .cpp files that need it; each such file costs seconds to compile.
add_library(merovan_asio INTERFACE)
target_link_libraries(merovan_asio INTERFACE Boost::headers OpenSSL::SSL OpenSSL::Crypto
                                             Threads::Threads)
target_compile_definitions(merovan_asio INTERFACE BOOST_ASIO_NO_DEPRECATED
                                                  BOOST_ASIO_HAS_CO_AWAIT)

if(MEROVAN_BUILD_GUI)
  find_package(Freetype REQUIRED)
  find_package(glfw3 REQUIRED)
  set(OpenGL_GL_PREFERENCE GLVND)
  find_package(OpenGL REQUIRED)
  pkg_check_modules(IMGUI_PC REQUIRED IMPORTED_TARGET imgui)
  pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)

  # Debian's libimgui-dev is a static library whose pkg-config file names
  # none of what it needs; this target adds FreeType, GLFW, GL and libdl.
  add_library(merovan_imgui INTERFACE)
  target_link_libraries(merovan_imgui INTERFACE PkgConfig::IMGUI_PC Freetype::Freetype glfw
                                                OpenGL::GL ${CMAKE_DL_LIBS})
  find_path(STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb REQUIRED)
  add_library(merovan_stb INTERFACE)
  target_include_directories(merovan_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})
endif()

if(MEROVAN_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MEROVAN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
