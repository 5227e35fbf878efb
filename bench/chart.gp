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
# makeself is many times slower than the rest: a log scale keeps every bar readable.
set logscale y 2
set yrange [0.125:32]
set ytics ("1/8" 0.125, "1/4" 0.25, "1/2" 0.5, "1" 1, "2" 2, "4" 4, "8" 8, "16" 16, "32" 32)
set ylabel "time / GNU tar time, log scale (lower is faster)"
set arrow 1 from graph 0, first 1 to graph 1, first 1 nohead dashtype 2 lc rgb "#555555" front

# One colour per tool in both panels.
ecolours = "#9400d3 #009e73 #56b4e9 #e69f00 #f0e442 #0072b2"
pcolours = "#9400d3 #009e73 #e69f00 #f0e442"

set title "Extraction"
plot for [i=2:7] extract using i:xtic(1) title columnheader(i) lc rgb word(ecolours, i-1)

set title "Packing"
plot for [i=2:5] pack using i:xtic(1) title columnheader(i) lc rgb word(pcolours, i-1)
unset multiplot
