#!/bin/bash -eu
# ClusterFuzzLite's entry: the project's own OSS-Fuzz build script.
"$SRC/tolv-gateway-comms/scripts/oss-fuzz-build.sh"
