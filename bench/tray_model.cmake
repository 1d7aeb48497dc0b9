murla_benchmark(bench_tray_model SOURCES tray_model.cpp LIBS murla_tray murla_status)
