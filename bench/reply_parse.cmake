murla_benchmark(bench_reply_parse SOURCES reply_parse.cpp allocation_meter.cpp LIBS murla_daemon)
