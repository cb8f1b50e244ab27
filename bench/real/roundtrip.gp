# Round-trip distributions (means of 10 consecutive calls, as the page clock
# ticks in whole milliseconds): each transport and floor
# as its percentile curve (called with data='…' and out='…').
if (strstrt(GPVAL_TERMINALS, "pngcairo") > 0) {
  set terminal pngcairo size 1000,620 font ",11"
} else {
  set terminal png size 1000,620
}
set output out
set title "Call round trip: means of 10 consecutive calls, 2,000 sequential calls (Xvfb, WebKitGTK)"
set xlabel "per-call round trip (ms, log scale)"
set ylabel "percentile"
set logscale x
set grid
set key bottom right
plot for [i=2:6] data using i:1 with lines lw 2 title word("request-transport message-transport floor:proxy-fetch floor:script-message floor:custom-scheme", i-1)
