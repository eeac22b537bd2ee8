# Every dependency comes from a Debian package; nothing is fetched at build time.
# What the libraries link (also read by the installed package's configuration).
include("${CMAKE_CURRENT_LIST_DIR}/QovLinkDependencies.cmake")
find_package(Boost 1.74 REQUIRED)

if(QOV_BUILD_TESTS AND BUILD_TESTING)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(QOV_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()
