murla_benchmark(bench_idle_passes SOURCES idle_passes.cpp LIBS murla_tray murla_hub)
