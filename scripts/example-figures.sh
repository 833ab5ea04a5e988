#!/usr/bin/env bash
# Regenerates examples/README.md with its figures measured by quorvel-train from fixed seeds
# (seeds 1 to 20, or 1 to 10 for the spirals), so that any reader gets the same figures.
#   scripts/example-figures.sh            print the README with fresh figures
#   scripts/example-figures.sh --write    replace examples/README.md with it
# QUORVEL_TRAIN names the program (default: build/cli/quorvel-train, built when missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
train="${QUORVEL_TRAIN:-$root/build/cli/quorvel-train}"
if [[ ! -x "$train" ]]; then
  cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
  cmake --build "$root/build" --target quorvel-train >/dev/null
fi
write=0
if [[ "${1:-}" == --write ]]; then write=1; elif [[ $# -gt 0 ]]; then
  echo "usage: $0 [--write]" >&2
  exit 2
fi
export LC_ALL=C  # figures with a decimal point whatever the caller's locale

# runs FILE RUNS EPOCHS OPTION...: "n/RUNS" of seeds 1..RUNS that reached all hits within EPOCHS,
# then the median and the largest of the epochs they needed.
runs() {
  local file=$1 count=$2 epochs=$3
  shift 3
  local summary hits median largest
  summary="$("$train" "$root/examples/$file" --runs "$count" --seed 1 --epochs "$epochs" --no-progress "$@")"
  hits="$(sed -n 's/^Reached all hits: \([0-9]*\) of .*/\1/p' <<<"$summary")"
  median="$(sed -n 's/^Epochs needed: median \([0-9.]*\),.*/\1/p' <<<"$summary")"
  largest="$(sed -n 's/^Epochs needed: .*largest \([0-9]*\)$/\1/p' <<<"$summary")"
  echo "$hits/$count ${median:--} ${largest:--}"
}

# figure FILE RUNS EPOCHS OPTION...: "n/20 within E epochs (median M)" as the README words it.
figure() {
  local file=$1 count=$2 epochs=$3 within=${WITHIN:-1}
  shift 3
  read -r reached median largest < <(runs "$file" "$count" "$epochs" "$@")
  local text="$reached"
  [[ $within == 1 ]] && text+=" within $epochs epochs"
  [[ $median != - ]] && text+=" (median $median)"
  echo "$text"
}

V="--type value --rate 0.01"
S="--type intdev --rate 0.5"
H="--type hybrid1 --rate 0.05"

and1=$(figure and.net 20 1000 $S --hidden 1)
and0=$(WITHIN=0 figure and.net 20 1000 $S --hidden 0 --direct)
or1=$(figure or.net 20 1000 $S --hidden 1)
or0=$(WITHIN=0 figure or.net 20 1000 $S --hidden 0 --direct)
xorv=$(figure xor.net 20 1000 $V --hidden 2)
xors=$(figure xor.net 20 5000 $S --hidden 2)
if [[ $xors == *")" ]]; then xors="${xors%)}; the rest stay in a local minimum: reset and train again)"; fi
par3h=$(figure parity3.net 20 10000 $H --hidden 4)
par3s=$(WITHIN=0 figure parity3.net 20 10000 $S --hidden 8)
par4h=$(figure parity4.net 20 10000 $H --hidden 4)
encs=$(figure encoder424.net 20 5000 $S --hidden 2)
encv=$(WITHIN=0 figure encoder424.net 20 5000 $V --hidden 2)
symv=$(figure symmetry.net 20 2000 $V --hidden 2)
syms=$(figure symmetry.net 20 5000 $S --hidden 4)
read -r spir spirmedian spirlargest < <(runs spirals.net 10 20000 $S --hidden 40)
read -r spir20 _ _ < <(runs spirals.net 10 20000 $S --hidden 20)
read -r spirv _ _ < <(runs spirals.net 10 20000 $V --hidden 40)

readme() {
cat <<README
# Example pattern files

Measured with \`quorvel-train\` from the default start values (weights -0.1 to 0.1 "Both", thresholds 0), random pattern order, hit criterion 0.01, stopping when every output is a hit; "n/20" is how many of the 20 starts from seeds 1 to 20 got there within the epoch limit, with the median epochs of those that did. The hidden-unit count in each file is the first setting named.

To reproduce a figure, run the same setting with the same seeds; for the first xor figure:

    quorvel-train examples/xor.net --type value --rate 0.01 --hidden 2 --runs 20 --seed 1

\`scripts/example-figures.sh --write\` measures every figure below again and rewrites this file; \`quorvel-train FILE.net --seed S\` (with the same settings) repeats any single start, epoch by epoch.

- \`and.net\`: logical AND, linearly separable; 1 hidden, all sigmoid, rate 0.5: $and1; or 0 hidden with direct connections, sigmoid, rate 0.5: $and0.
- \`or.net\`: logical OR, linearly separable; 1 hidden, all sigmoid, rate 0.5: $or1; or 0 hidden with direct connections, sigmoid, rate 0.5: $or0.
- \`xor.net\`: exclusive-or, the smallest problem that needs hidden units; 2 hidden, all value units, rate 0.01: $xorv; all sigmoid, rate 0.5: $xors.
- \`parity3.net\`: odd parity of 3 inputs (8 patterns); 4 hidden, value outputs with sigmoid hidden ("Hybrid1"), rate 0.05: $par3h; all sigmoid needs 8 hidden, rate 0.5: $par3s.
- \`parity4.net\`: odd parity of 4 inputs (16 patterns); 4 hidden, "Hybrid1", rate 0.05: $par4h.
- \`encoder424.net\`: 4-2-4 encoder, four one-of-four patterns squeezed through 2 hidden units that learn a binary code; 2 hidden, all sigmoid, rate 0.5: $encs; all value units, rate 0.01: $encv.
- \`symmetry.net\`: is a 6-bit string its own mirror image (all 64 patterns, 8 symmetric); 2 hidden, all value units, rate 0.01: $symv; all sigmoid with 4 hidden, rate 0.5: $syms.
- \`spirals.net\`: two interlocking spirals of 100 points each (200 patterns, x and y in -1..1), hard for one hidden layer; 40 hidden, all sigmoid, rate 0.5: $spir starts (seeds 1 to 10) within 20000 epochs (median $spirmedian, largest $spirlargest); with 20 hidden: $spir20; with 40 value units, rate 0.01: $spirv.

## A trained network

- \`xor-value.qnet\`: \`xor.net\` learned by 2 value hidden units and a value output (rate 0.01,
  seed 1, 412 epochs to all hits, total SSE 0.02), with the pattern file inside. Open it with
  "Network File..." on the load-file page and "Open Network...", then "Test Recall": every
  pattern is a hit, the output 0.99 for 01 and 10 and 0.10 for 00 and 11. Made with
  \`quorvel-train examples/xor.net --type value --rate 0.01 --hidden 2 --seed 1 --embed-patterns --save-network examples/xor-value.qnet\`.
README
}

if [[ $write == 1 ]]; then
  # Whole or not at all: the new text goes beside the old file and replaces it in one rename.
  tmp="$(mktemp "$root/examples/.README.md.XXXXXX")"
  trap 'rm -f "$tmp"' EXIT
  readme >"$tmp"
  chmod 644 "$tmp"
  mv "$tmp" "$root/examples/README.md"
  trap - EXIT
else
  readme
fi
