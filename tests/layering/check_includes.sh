#!/usr/bin/env bash
# Fails when a source file under src/ includes a header of a layer above its own.
# Layers, lowest first; a folder may include its own headers and those of lower folders.
# Public headers under include/quorvex/ belong to the layer that implements them; the
# plain records shared by every layer (error codes, export macro, frame and object
# records, time values) sit at the bottom.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
layers=(platform support db analytics catalogue recording playback stream facade)

rank_of_layer() {
  local i
  for i in "${!layers[@]}"; do
    [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

# Layer of a public header, by file name.
public_layer() {
  case "$1" in
    dwb_*) echo db ;;
    amf_settings.h|haq_*|meta_objects.h) echo analytics ;;
    save_meta.h) echo catalogue ;;
    quorvex.h|alarm_search.h) echo facade ;;
    *) echo "" ;;  # records shared by all layers
  esac
}

fail=0
checked=0
while IFS= read -r file; do
  rel=${file#"$root/src/"}
  own=${rel%%/*}
  own_rank=$(rank_of_layer "$own")
  if [ "$own_rank" -lt 0 ]; then
    echo "$rel: folder '$own' is not a known layer"
    fail=1
    continue
  fi
  while IFS= read -r line; do
    lineno=${line%%:*}
    inc=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
    checked=$((checked + 1))
    case "$inc" in
      quorvex/*) target=$(public_layer "${inc#quorvex/}") ;;
      */*) target=${inc%%/*} ;;
      *) target=$own ;;  # a header beside the file
    esac
    [ -z "$target" ] && continue
    target_rank=$(rank_of_layer "$target")
    if [ "$target_rank" -lt 0 ]; then
      echo "$rel:$lineno: includes \"$inc\" from unknown folder '$target'"
      fail=1
    elif [ "$target_rank" -gt "$own_rank" ]; then
      echo "$rel:$lineno: $own includes \"$inc\" of the higher layer $target"
      fail=1
    fi
  done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
done < <(find "$root/src" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ $fail -eq 0 ]; then
  echo "layering ok: $checked includes checked (${layers[*]})"
fi
exit $fail
