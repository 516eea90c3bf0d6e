# The picture of a sweep's report, drawn by neurotank-sweep report as
#   gnuplot -c report.gp DATA OUT SEEDS NAMES FORMAT OUTCOMES MEASURE PANEL
# DATA holds a block per combination: a line per generation with the
# generation, then the lower quartile, median and upper quartile of its
# length and of the pellets eaten. NAMES are the combinations' names, a
# word each, in the blocks' order; SEEDS the most seeds of any. Each
# combination's median is a line inside the band between its quartiles:
# the length on a log scale above, the pellets eaten below. OUTCOMES holds
# a block per combination, a line per seed: its place on the axis (the
# combination's number, spread a little) and its outcome of MEASURE; the
# last block, a line per combination: its number and its median (that
# panel only when PANEL is 1: no seed may have a value yet). FORMAT is
# png or svg.
data = ARG1
names = ARG4
outcomes = ARG6
n = words(names)
if (ARG5 eq 'svg') {
    set terminal svg size 1000,1150 font 'sans,10' noenhanced
} else {
    set terminal pngcairo size 1000,1150 font ',10' noenhanced
}
set output ARG2
panels = (ARG8 eq '0') ? 2 : 3
set multiplot layout panels,1 title 'Medians over '.ARG3.' seeds inside the bands of their quartiles, and each seed'
set xlabel 'generation'
set grid ytics
set key outside right top
# Faint bands with their edges drawn, so that where they overlap each
# still shows where it ends.
set style fill transparent solid 0.12 noborder
set ylabel 'generation length (steps, log scale)'
set logscale y
plot for [c=1:n] data index c-1 using 1:2:4 with filledcurves lc c notitle, \
     for [c=1:n] data index c-1 using 1:2 with lines lw 0.5 dt 2 lc c notitle, \
     for [c=1:n] data index c-1 using 1:4 with lines lw 0.5 dt 2 lc c notitle, \
     for [c=1:n] data index c-1 using 1:3 with lines lw 2 lc c title word(names, c), \
     NaN with filledcurves lc rgb '#999999' title 'band: the middle half of the seeds', \
     NaN with lines lw 2 lc rgb '#999999' title 'line: their median'
set ylabel 'pellets eaten in the generation'
unset logscale y
plot for [c=1:n] data index c-1 using 1:5:7 with filledcurves lc c notitle, \
     for [c=1:n] data index c-1 using 1:5 with lines lw 0.5 dt 2 lc c notitle, \
     for [c=1:n] data index c-1 using 1:7 with lines lw 0.5 dt 2 lc c notitle, \
     for [c=1:n] data index c-1 using 1:6 with lines lw 2 lc c title word(names, c)
if (panels == 2) { unset multiplot; exit }
set xlabel 'combination'
set ylabel ARG7.': each seed (points) and the median (bar)'
set xrange [0.5:n+0.5]
set xtics 1,1,n
plot for [c=1:n] outcomes index c-1 using 1:2 with points pt 7 ps 0.8 lc c title word(names, c), \
     outcomes index n using 1:2:(0.3) with xerrorbars pt 0 lw 3 lc rgb 'black' title 'median'
unset multiplot
