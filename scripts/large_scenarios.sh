#!/usr/bin/env bash
# Writes a few large scenario inputs into DIR, for the fuzz stage to run the
# scenario reader on once each: libFuzzer grows its inputs slowly and never
# reaches sizes like these (its inputs stay under a few KB), where a reader
# that is quadratic, recursive or unbounded shows.
#
#   scripts/large_scenarios.sh DIR
#
# Each file is a scenario (or a near one) of one kind of size: frames, an
# expectation per frame, instances, a name of a megabyte, nesting at and
# past the reader's depth limit, aliases that multiply, numbers at and past
# their ranges.
set -euo pipefail

dir="${1:?usage: scripts/large_scenarios.sh DIR}"
mkdir -p "$dir"

# A live session's recording: 36,000 frames of mouse motion, a key pressed
# and released every 30 frames (about 1.6 MB).
awk 'BEGIN {
  print "frame_ms: 16\nwindow: [0, 0, 640, 480]\nobjects: [Player]\ninstances:";
  print "  - {name: jump, block: Key Event, owner: Player, target: Player,";
  print "     input_parameters: {Key Waited: Space}}";
  print "  - {name: pointer, block: Mouse Waiter, owner: Player, target: Player}";
  print "frames:\n  - frame: 1\n    do: [activate: jump.On, activate: pointer.On]";
  for (f = 2; f <= 36000; ++f) {
    printf "  - frame: %d\n    mouse: {motion: [%d, %d]}\n", f, f % 7 - 3, f % 5 - 2;
    if (f % 30 == 0) print "    keys: {events: [{press: Space}]}";
    if (f % 30 == 15) print "    keys: {events: [{release: Space}]}";
  }
  print "run_frames: 36000";
}' >"$dir/recording_36000_frames.yaml"

# An expectation in each of 20,000 frames.
awk 'BEGIN {
  print "instances:\n  - {name: jump, block: Key Event, input_parameters: {Key Waited: Space}}";
  print "frames:\n  - frame: 1\n    do: [activate: jump.On]";
  for (f = 2; f <= 20000; ++f) {
    printf "  - frame: %d\n", f;
    if (f % 2 == 0) print "    keys: {press: [Space]}\n    expect: [fired: jump.Pressed]";
    else print "    keys: {release: [Space]}\n    expect: [{value: {jump.Key State: FALSE}}]";
  }
}' >"$dir/expectations_20000_frames.yaml"

# 50,000 instances, all started in frame 1, and links between them.
awk 'BEGIN {
  print "objects: [Player]\ninstances:";
  for (i = 0; i < 50000; ++i) printf "  - {name: i%d, block: Key Event, owner: Player}\n", i;
  print "links:";
  for (i = 1; i < 50000; i += 100) printf "  - i%d.Pressed -> i%d.On\n", i - 1, i;
  print "frames:\n  - frame: 1\n    do:";
  for (i = 0; i < 50000; ++i) printf "      - activate: i%d.On\n", i;
}' >"$dir/instances_50000.yaml"

# Names and texts of a megabyte: a key name, a field, a value text.
awk 'BEGIN {
  name = "q"; while (length(name) < 1048576) name = name name;
  print "instances: [{name: k, block: Key Event}]\nframes:\n  - frame: 1";
  printf "    keys: {press: [%s]}\n", name;
}' >"$dir/long_key_name.yaml"
awk 'BEGIN {
  name = "q"; while (length(name) < 1048576) name = name name;
  printf "instances:\n  - name: k\n    block: Key Event\n    ? %s\n    : 1\n", name;
}' >"$dir/long_field.yaml"
awk 'BEGIN {
  text = "w"; while (length(text) < 1048576) text = text text;
  print "instances: [{name: k, block: Input String}]\nframes:\n  - frame: 1";
  printf "    expect: [{value: {k.String: \"%s\"}}]\n", text;
}' >"$dir/long_value_text.yaml"

# Nesting: at the reader's limit, and far past it in flow and block style.
awk 'BEGIN {
  printf "instances: [{name: k, block: Key Event}]\nframes:\n  - {frame: 1, expect: [{fired: ";
  for (i = 0; i < 58; ++i) printf "["; for (i = 0; i < 58; ++i) printf "]"; print "}]}";
}' >"$dir/nesting_at_the_limit.yaml"
# Deep in an expectation, whose default name is written from its tree.
awk 'BEGIN {
  printf "instances: [{name: k, block: Key Event}]\nframes:\n  - {frame: 1, expect: [{fired: ";
  for (i = 0; i < 200000; ++i) printf "["; for (i = 0; i < 200000; ++i) printf "]"; print "}]}";
}' >"$dir/nesting_flow_200000.yaml"
awk 'BEGIN {
  print "frames:"; pad = "";
  for (i = 0; i < 3000; ++i) { print pad "-"; pad = pad " "; }
}' >"$dir/nesting_block_3000.yaml"

# Aliases that multiply: nine lines that name a tree of 10^9 leaves.
awk 'BEGIN {
  printf "instances: [{name: k, block: Key Event}]\nframes:\n  - {frame: 1, expect: [{fired: [";
  printf "&a0 [q, q, q, q, q, q, q, q, q, q]";
  for (i = 1; i < 9; ++i) {
    printf ", &a%d [", i;
    for (j = 0; j < 10; ++j) printf "%s*a%d", (j ? ", " : ""), i - 1;
    printf "]";
  }
  print "]}]}";
}' >"$dir/aliases_that_multiply.yaml"

# Numbers at and past their ranges, in every field that takes one.
cat >"$dir/numbers_at_the_limits.yaml" <<'EOF'
instances:
  - name: m
    block: Keyboard Mapper
    bindings:
      - {command: 0xFFFFFFFF, message: High}
      - {command: 0, message: Low}
    count: -2147483648
    saved: {version: 0xFFFFFFFF, drop_locals_from: 100000}
frames:
  - frame: 1
    repeat: 9999999
    joysticks: {15: {buttons_mask: 0xFFFFFFFF, buttons: [32]}}
    expect: [{result: {m: 0xFFFFFFFF}}, {scratch_out: 2147483647}]
run_frames: 10000000
EOF
cat >"$dir/numbers_past_the_limits.yaml" <<'EOF'
instances: [{name: k, block: Key Event}]
frames:
  - frame: 18446744073709551617
  - frames: 1-99999999999999999999999999
  - frame: 10000000
    repeat: 9223372036854775807
run_frames: -9223372036854775809
EOF

ls "$dir"
