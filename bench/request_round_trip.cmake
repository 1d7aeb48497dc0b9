murla_benchmark(bench_request_round_trip
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/request_round_trip.cpp
  LIBS murla_daemon murla_test_support)
