# Finds every system library; scripts/bootstrap installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(spdlog REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CLI11 REQUIRED)
find_package(TBB REQUIRED)
find_package(hwy REQUIRED)

# Bullet's own CMake config is broken on Debian; its pkg-config file works.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
add_library(korvath::bullet INTERFACE IMPORTED)
target_link_libraries(korvath::bullet INTERFACE PkgConfig::BULLET)

# Recast/Detour ship no CMake or pkg-config files.
find_path(RECAST_INCLUDE_DIR Recast.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast Detour DetourCrowd)
  find_library(${lib}_LIBRARY ${lib} REQUIRED)
  add_library(korvath::${lib} UNKNOWN IMPORTED)
  set_target_properties(korvath::${lib} PROPERTIES IMPORTED_LOCATION ${${lib}_LIBRARY}
                        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${RECAST_INCLUDE_DIR}
                        INTERFACE_INCLUDE_DIRECTORIES ${RECAST_INCLUDE_DIR})
endforeach()

pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)

if(KORVATH_BUILD_GAME)
  find_package(SDL2 REQUIRED)
  pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
  pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
endif()

if(KORVATH_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(KORVATH_BUILD_BENCH)
  find_package(benchmark REQUIRED)
  find_path(LIBNOISE_INCLUDE_DIR noise.h PATH_SUFFIXES libnoise)
  find_library(LIBNOISE_LIBRARY noise)
endif()
