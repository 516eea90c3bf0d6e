# The picture of a sweep's report, drawn by neurotank-sweep report as
#   gnuplot -c report.gp DATA PNG SEEDS NAMES
# DATA holds a block per combination: a line per generation with the
# generation, then the lower quartile, median and upper quartile of its
# length and of the pellets eaten. NAMES are the combinations' names, a
# word each, in the blocks' order; SEEDS the most seeds of any. Each
# combination's median is a line inside the band between its quartiles:
# the length on a log scale above, the pellets eaten below.
data = ARG1
names = ARG4
n = words(names)
set terminal pngcairo size 1000,800 font ',10' noenhanced
set output ARG2
set multiplot layout 2,1 title 'Medians over '.ARG3.' seeds inside the bands of their quartiles'
set xlabel 'generation'
set grid ytics
set key outside right top
set style fill transparent solid 0.2 noborder
set ylabel 'generation length (steps, log scale)'
set logscale y
plot for [c=1:n] data index c-1 using 1:2:4 with filledcurves lc c notitle, \
     for [c=1:n] data index c-1 using 1:3 with lines lw 2 lc c title word(names, c)
set ylabel 'pellets eaten in the generation'
unset logscale y
plot for [c=1:n] data index c-1 using 1:5:7 with filledcurves lc c notitle, \
     for [c=1:n] data index c-1 using 1:6 with lines lw 2 lc c title word(names, c)
unset multiplot
