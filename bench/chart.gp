# The chart of docs/benchmarks.md: ratios to GNU tar from the same run, extraction and packing.
# Called by bench/report.py with extract, pack (data files) and out (the PNG) set.
set terminal pngcairo size 1200,520 font "sans,10"
set output out
set multiplot layout 1,2
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set grid ytics
set key top left
set yrange [0:*]
set ylabel "time / GNU tar time (lower is faster)"
set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead dashtype 2 lc rgb "#555555" front

set title "Extraction"
plot for [i=2:7] extract using i:xtic(1) title columnheader(i)

set title "Packing"
plot for [i=2:5] pack using i:xtic(1) title columnheader(i)
unset multiplot
