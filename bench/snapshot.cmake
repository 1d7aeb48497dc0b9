murla_benchmark(bench_snapshot SOURCES snapshot.cpp LIBS murla_gui murla_status)
