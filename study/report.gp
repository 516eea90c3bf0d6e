# The picture of a sweep's report, drawn by neurotank-sweep report as
#   gnuplot -c report.gp DATA OUT SEEDS LABELS FORMAT OUTCOMES MEASURE PANEL
# DATA holds a block per combination: a line per generation with the
# generation, then the lower quartile, median and upper quartile of its
# length, of the pellets eaten and of the pellets eaten per fish. LABELS is
# a script of the report's own that sets n (the combinations), cols (the
# panels a row), generations, the shared ranges (lenlo, lenhi, pflo, pfhi),
# haveperfish, outcomelog and label1 ... labelN, each combination's name
# without the settings held at one value. Small multiples, one panel a
# combination, on the same axes: its median over the seeds inside the band
# of their quartiles, with the other combinations' medians in grey behind;
# the length on a log scale, then the pellets per fish. Last, with PANEL 1
# and more than one combination: each seed's outcome of MEASURE (points)
# and each combination's median (bar), on a log scale where the outcomes
# span a decade or more. FORMAT is png or svg, on a white background.
data = ARG1
outcomes = ARG6
load ARG4
label(c) = value(sprintf('label%d', c))
rows = int((n + cols - 1) / cols)
blocks = 1 + haveperfish
outcomepanel = (ARG8 eq '1' && n > 1) ? 1 : 0
W = 1100
H = 70 + blocks * rows * 240 + (blocks - 1) * 30 + outcomepanel * 400
if (ARG5 eq 'svg') {
    set terminal svg size W,H font 'sans,10' noenhanced background rgb 'white'
} else {
    set terminal pngcairo size W,H font ',10' noenhanced background rgb 'white'
}
set output ARG2
set multiplot title "Each panel one combination: the median over its seeds (line) inside the band of their quartiles, the other combinations' medians in grey (up to ".ARG3." seeds)"
top = 1 - 50.0 / H
ph = 240.0 / H
pw = 1.0 / cols
# The same margins everywhere, so that the axes line up.
set lmargin 12
set rmargin 4
set tmargin 2
set bmargin 3
set grid ytics
set xrange [0:generations - 1]
set style fill transparent solid 0.25 noborder
set logscale y
set yrange [lenlo:lenhi]
do for [c=1:n] {
    set size pw, ph
    set origin ((c - 1) % cols) * pw, top - (int((c - 1) / cols) + 1) * ph
    set title label(c)
    set ylabel (((c - 1) % cols) == 0 ? 'length (steps, log scale)' : '')
    set xlabel (int((c - 1) / cols) == rows - 1 ? 'generation' : '')
    plot for [k=1:n] data index k-1 using 1:3 with lines lc rgb '#cccccc' notitle, \
         data index c-1 using 1:2:4 with filledcurves lc c notitle, \
         data index c-1 using 1:3 with lines lw 2 lc c notitle
}
unset logscale y
if (haveperfish) {
    set yrange [pflo:pfhi]
    do for [c=1:n] {
        set size pw, ph
        set origin ((c - 1) % cols) * pw, top - (rows + int((c - 1) / cols) + 1) * ph - 30.0 / H
        set title label(c)
        set ylabel (((c - 1) % cols) == 0 ? 'pellets eaten per fish' : '')
        set xlabel (int((c - 1) / cols) == rows - 1 ? 'generation' : '')
        plot for [k=1:n] data index k-1 using 1:9 with lines lc rgb '#cccccc' notitle, \
             data index c-1 using 1:8:10 with filledcurves lc c notitle, \
             data index c-1 using 1:9 with lines lw 2 lc c notitle
    }
}
if (outcomepanel) {
    set size 1, 400.0 / H
    set origin 0, 0
    set bmargin 7
    set title ARG7.' over the last tenth of the generations: each seed (points) and the median (bar)'
    set ylabel ARG7.(outcomelog ? ' (log scale)' : '')
    set xlabel ''
    set autoscale y
    if (outcomelog) { set logscale y }
    set xrange [0.5:n+0.5]
    set xtics () rotate by 15 right
    do for [c=1:n] { set xtics add (label(c) c) }
    plot for [c=1:n] outcomes index c-1 using 1:2 with points pt 7 ps 0.8 lc c notitle, \
         outcomes index n using 1:2:(0.3) with xerrorbars pt 0 lw 3 lc rgb 'black' notitle
}
unset multiplot
