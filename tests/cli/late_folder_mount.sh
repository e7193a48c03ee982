# A window started on the folder "$0/data" with data.json "$1", then a stick (data.json "$2") mounted
# over that folder; the window's program is "$3", and what the run leaves is copied into "$4".
mkdir "$0/data" "$0/stick" && mkdir -m 700 "$0/run" && cp "$1" "$0/data/data.json" &&
    cp "$2" "$0/stick/data.json" || exit 98
out=$4
export ZARNIK_DATA_DIR="$0/data" XDG_RUNTIME_DIR="$0/run" QT_QPA_PLATFORM=offscreen
"$3" 2>"$out/window.err" & window=$!
until [ -s "$0/data/zarnik.lock" ] && ls "$0/run"/zarnik-*.socket >/dev/null 2>&1; do
  kill -0 $window 2>/dev/null || exit 90; sleep 0.05
done
mount --bind "$0/stick" "$0/data" || exit 97
until [ -s "$0/data/zarnik.lock" ]; do kill -0 $window 2>/dev/null || exit 91; sleep 0.05; done
step() { name=$1; shift; "$@" 2>"$out/$name.err"; echo $? >"$out/$name.status"; }
step editor "$3" --editor 3
step duplicate "$3" --duplicate 1
kill $window; wait $window
cp "$0/data/data.json" "$out/" && ls "$0/data" >"$out/items"
