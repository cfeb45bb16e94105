# Shared build settings of the KVBTool project.

# Adds a source folder when it holds a CMakeLists.txt, so that folders can grow one by one.
macro(kvb_add_subdirectory dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()

# Makes __FILE__ the path below the project folder; used for the instrument side only, since
# Qt Test finds its test data through the absolute __FILE__.
set(KVB_RELATIVE_FILE_NAMES "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")

# Warnings for the project's own targets.
function(kvb_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

if(KVBTOOL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -g -O1)
  add_link_options(-fsanitize=thread)
elseif(KVBTOOL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined -g -O1)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT KVBTOOL_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "KVBTOOL_SANITIZE must be none, thread or address")
endif()

# Gives each named test a home and XDG folders of its own below the build folder, so that
# nothing a test does reaches the user's settings, log, recovery and measurement files, caches
# or Qt's file-dialog history (~/.config/QtProject.conf). Appended to the test's environment:
# a later entry of the same variable still wins.
function(kvb_own_folders)
  foreach(test IN LISTS ARGN)
    set(root ${CMAKE_CURRENT_BINARY_DIR}/${test}-folders)
    file(MAKE_DIRECTORY ${root}/home ${root}/config ${root}/data ${root}/cache ${root}/state)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "HOME=${root}/home" "XDG_CONFIG_HOME=${root}/config"
                 "XDG_DATA_HOME=${root}/data" "XDG_CACHE_HOME=${root}/cache" "XDG_STATE_HOME=${root}/state")
  endforeach()
endfunction()

# A GoogleTest executable registered with CTest.
#   kvb_gtest(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [LABELS l1 l2] [TIMEOUT s])
function(kvb_gtest)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  kvb_warnings(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "gtest;${T_LABELS}")
  kvb_own_folders(${T_NAME})
endfunction()

# Registers the program of a Qt or Qt Quick test with CTest: on the offscreen platform with the
# software Quick backend, or, with xvfb true, under Xvfb on xcb: OpenGL (3-D charts, screenshots)
# needs a real X server with Mesa's software OpenGL and none of the offscreen settings.
function(kvb_register_gui_test name timeout xvfb labels)
  if(NOT timeout)
    set(timeout 120)
  endif()
  if(xvfb)
    add_test(NAME ${name} COMMAND env -u QT_QUICK_BACKEND QT_QPA_PLATFORM=xcb
             xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS "xvfb;${labels}")
  else()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout} LABELS "${labels}"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software")
  endif()
  kvb_own_folders(${name})
endfunction()

# A Qt Test executable registered with CTest (runs on the offscreen platform, or with XVFB on
# xcb under Xvfb).
#   kvb_qtest(NAME name SOURCES a.cpp LIBS lib1 [LABELS l1] [TIMEOUT s] [XVFB])
function(kvb_qtest)
  cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  # Every Qt test carries the leak-checker suppressions for Qt's own allocations.
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/QtLeakSuppressions.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt5::Test)
  kvb_warnings(${T_NAME})
  kvb_register_gui_test(${T_NAME} "${T_TIMEOUT}" "${T_XVFB}" "qt;${T_LABELS}")
endfunction()

# A Qt Quick Test executable registered with CTest: runs every tst_*.qml below QML_DIR in a
# QApplication and fails on any QML warning. Without SOURCES it uses the default main; a test
# that needs C++ set-up gives its own main calling kvbQuickTestMain (tests/support/KVBQuickTest.h).
#   kvb_quicktest(NAME name QML_DIR dir [SOURCES main.cpp ...] [LIBS ...] [TIMEOUT s] [XVFB])
function(kvb_quicktest)
  cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT;QML_DIR" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_SOURCES)
    set(T_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/KVBQuickTestMain.cpp)
  endif()
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/KVBQuickTest.cpp
                 ${PROJECT_SOURCE_DIR}/tests/support/QtLeakSuppressions.cpp)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${T_NAME} PRIVATE QUICK_TEST_SOURCE_DIR="${T_QML_DIR}"
                             KVB_QUICKTEST_NAME="${T_NAME}")
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kvb_qmlwarnings Qt5::QuickTest Qt5::Widgets Qt5::Quick Qt5::Qml)
  kvb_warnings(${T_NAME})
  kvb_register_gui_test(${T_NAME} "${T_TIMEOUT}" "${T_XVFB}" "qml;${T_LABELS}")
endfunction()

# A test of the whole application (main()'s path, the real window) under Xvfb on xcb, in folders
# of its own below the build folder, which the test wipes at its start (a first start). One
# CTest test per scenario, whose name is the program's argument (no argument without SCENARIOS).
# ENV entries "VAR=value" apply to every scenario, "scenario:VAR=value" to that one only.
# Screenshots go where KVBTOOL_SCREENSHOT_DIR names a folder.
#   kvb_app_test(NAME n SOURCES ... LIBS ... [SCENARIOS s1 s2] [ENV ...] [LEAK_CHECK s1]
#                [TIMEOUT s] [LABELS ...])
# With a window drawn by Mesa, the leak checker's exact unwinding takes every allocation of the
# render threads through one lock (minutes instead of seconds), and the X and D-Bus libraries
# leave blocks that fast unwinding cannot attribute. So in the address-sanitizer build these
# tests keep the address and undefined-behaviour checks without the leak check, except the
# LEAK_CHECK scenarios, which end before a window is shown.
function(kvb_app_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;SCENARIOS;ENV;LABELS;LEAK_CHECK" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/QtLeakSuppressions.cpp)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} kvb_qmlwarnings Qt5::Test)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  kvb_warnings(${T_NAME})
  kvb_default_script_beside(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(scenarios ${T_SCENARIOS})
  if(NOT scenarios)
    set(scenarios "-")
  endif()
  foreach(scenario IN LISTS scenarios)
    if(scenario STREQUAL "-")
      set(test ${T_NAME})
      set(argument "")
    else()
      set(test ${T_NAME}_${scenario})
      set(argument ${scenario})
    endif()
    set(root ${CMAKE_CURRENT_BINARY_DIR}/${test}-root)
    set(environment "KVBTOOL_TEST_ROOT=${root}" "HOME=${root}/home" "XDG_DATA_HOME=${root}/xdg/data"
        "XDG_CONFIG_HOME=${root}/xdg/config" "XDG_CACHE_HOME=${root}/xdg/cache")
    foreach(entry IN LISTS T_ENV)
      if(entry MATCHES "^([a-z0-9_]+):(.+)$")
        if(CMAKE_MATCH_1 STREQUAL scenario)
          list(APPEND environment "${CMAKE_MATCH_2}")
        endif()
      else()
        list(APPEND environment "${entry}")
      endif()
    endforeach()
    if(KVBTOOL_SANITIZE STREQUAL "address" AND NOT scenario IN_LIST T_LEAK_CHECK)
      list(APPEND environment "ASAN_OPTIONS=detect_leaks=0 abort_on_error=1 fast_unwind_on_malloc=1")
    endif()
    add_test(NAME ${test}
             COMMAND env -u QT_QUICK_BACKEND -u KVBTOOL_SIM_BENCH -u KVBTOOL_VISA_LIBRARY QT_QPA_PLATFORM=xcb
                     ${environment} xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${T_NAME}> ${argument})
    set_tests_properties(${test} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "qt;xvfb;app;${T_LABELS}")
  endforeach()
endfunction()
