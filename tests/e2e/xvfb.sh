# Sourced first by each run that needs a display (no arguments, so the script's own stay): unless
# it already runs under one, skips (77) when a tool it needs is missing and runs the script again
# under an Xvfb of its own.
#   XVFB_TOOLS   the tools the run needs besides xvfb-run (words)
#   XVFB_SCREEN  the screen's size (default 1024x768)
#   XVFB_FROM    added to the display number the search starts from (default 0)
if [ -z "${QV_E2E_IN_XVFB:-}" ]; then
  for tool in xvfb-run ${XVFB_TOOLS:-}; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing (scripts/install-deps.sh installs it)"; exit 77; }
  done
  export QV_E2E_IN_XVFB=1
  # A display number of our own to start the search from: parallel xvfb-run -a calls race for :99.
  # -noreset: the server would otherwise reset, refusing connections, each time its last client
  # (a launcher, an xdotool call) goes away.
  exec xvfb-run -a -n $((200 + ($$ + ${XVFB_FROM:-0}) % 700)) \
    -s "-noreset -screen 0 ${XVFB_SCREEN:-1024x768}x24" bash "$0" "$@"
fi
