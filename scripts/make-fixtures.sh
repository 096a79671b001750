#!/usr/bin/env bash
# Makes the test media from lavfi sources with the ffmpeg program.
#   scripts/make-fixtures.sh OUTDIR
# The files are cached: when OUTDIR holds a stamp of this script's contents, nothing is made.
set -euo pipefail

out=${1:?usage: make-fixtures.sh OUTDIR}
mkdir -p "$out"
stamp="$out/.stamp"
want=$(sha256sum "$0" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
V="testsrc2=size=320x240:rate=25"
A="sine=frequency=440:sample_rate=44100"
A2="sine=frequency=660:sample_rate=48000"

# H.264 + AAC in MP4, 2 s, with a title tag
ff -f lavfi -i "$V:duration=2" -f lavfi -i "$A:duration=2" -map 0 -map 1 \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 \
   -metadata title="Vantiq test clip" -metadata artist="Vantiq" "$out/clip.mp4"
# MPEG-2 + MP2 in MPEG-PS
ff -f lavfi -i "$V:duration=2" -f lavfi -i "$A2:duration=2" -c:v mpeg2video -b:v 1M \
   -c:a mp2 -b:a 128k "$out/clip.mpg"
# MKV with two audio tracks and a subtitle
printf '1\n00:00:00,000 --> 00:00:01,000\nHello\n\n2\n00:00:01,000 --> 00:00:02,000\nWorld\n' \
   > "$out/subs.srt"
ff -f lavfi -i "$V:duration=2" -f lavfi -i "$A:duration=2" -f lavfi -i "$A2:duration=2" \
   -i "$out/subs.srt" -map 0 -map 1 -map 2 -map 3 -c:v libx264 -preset veryfast \
   -pix_fmt yuv420p -c:a:0 libvorbis -c:a:1 aac -c:s srt -metadata:s:a:0 language=eng \
   -metadata:s:a:1 language=fre "$out/clip.mkv"
# AVI (MPEG-4 Part 2 + MP3), ASF (WMV2 + WMA2), DV, FLV
ff -f lavfi -i "$V:duration=2" -f lavfi -i "$A:duration=2" -c:v mpeg4 -vtag XVID -q:v 4 \
   -c:a libmp3lame -b:a 128k "$out/clip.avi"
ff -f lavfi -i "$V:duration=2" -f lavfi -i "$A:duration=2" -c:v wmv2 -b:v 800k \
   -c:a wmav2 -b:a 128k "$out/clip.wmv"
ff -f lavfi -i "testsrc2=size=720x480:rate=30000/1001:duration=1" -f lavfi -i "sine=sample_rate=48000:duration=1" \
   -target ntsc-dv "$out/clip.dv"
ff -f lavfi -i "$V:duration=2" -f lavfi -i "sine=sample_rate=44100:duration=2" -c:v flv -b:v 500k \
   -c:a libmp3lame -ar 44100 "$out/clip.flv"
# audio only
ff -f lavfi -i "$A:duration=3" -c:a libmp3lame -b:a 128k -metadata title="Tone" "$out/tone.mp3"
ff -f lavfi -i "$A:duration=3" -c:a pcm_s16le "$out/tone.wav"
ff -f lavfi -i "$A:duration=3" -c:a libvorbis "$out/tone.ogg"
ff -f lavfi -i "$A:duration=3" -c:a flac "$out/tone.flac"
ff -f lavfi -i "$A2:duration=3" -c:a ac3 -b:a 192k "$out/tone.ac3"
# video only
ff -f lavfi -i "$V:duration=2" -c:v libx264 -preset veryfast -pix_fmt yuv420p -an "$out/video_only.mp4"
# 640x360 and 720x576 clips for frame size rules
ff -f lavfi -i "testsrc2=size=640x360:rate=25:duration=1" -f lavfi -i "$A:duration=1" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$out/wide_640x360.mp4"
# Flat grey pictures, 4 s, at 1280x720 and 640x360: watermarks and effects stand out in them
ff -f lavfi -i "color=c=0x707070:size=1280x720:rate=25:duration=4" -f lavfi -i "$A:duration=4" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$out/flat_1280x720.mp4"
ff -f lavfi -i "color=c=0x707070:size=640x360:rate=25:duration=4" -f lavfi -i "$A:duration=4" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$out/flat_640x360.mp4"
# Flash and beep: black video with a white frame and a 1 kHz beep every second, starting at
# 0.5 s; the beeps last 40 ms. For audio/video synchronisation checks.
ff -f lavfi -i "color=c=black:size=320x240:rate=25:duration=6" \
   -f lavfi -i "aevalsrc='if(lt(mod(t-0.5+10,1),0.04),0.8*sin(2*PI*1000*t),0)':s=48000:d=6" \
   -vf "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t-0.5+10,1),0.04)'" \
   -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 25 -c:a aac -b:a 128k "$out/flash_beep.mp4"
# Flash and beep sources of the kinds people convert, 3 s each: a white picture for 120 ms and
# a 1 kHz beep for 60 ms at 0.5 s, 1.5 s and 2.5 s (both at the same instant of the clip's own
# time line). fb_late_audio.mp4's audio starts 0.3 s after its video; fb_vfr.mkv's frames come
# at irregular intervals.
fbVideo() { # rate -> the flashing picture
  echo "color=c=black:size=320x240:rate=$1:duration=3,drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='lt(mod(t-0.5+10\,1)\,0.12)'"
}
fbAudio() { # sample rate, start -> beeps at the same instants of the clip's time line
  echo "aevalsrc='if(lt(mod(t+$2-0.5+10,1),0.06),0.8*sin(2*PI*1000*t),0)':s=$1:d=$(echo "3 - $2" | bc)"
}
ff -f lavfi -i "$(fbVideo 24000/1001)" -f lavfi -i "$(fbAudio 48000 0)" -c:v libx264 -preset veryfast \
   -pix_fmt yuv420p -c:a aac -b:a 128k "$out/fb_23976_48k.mp4"
ff -f lavfi -i "$(fbVideo 25)" -f lavfi -i "$(fbAudio 44100 0)" -c:v libx264 -preset veryfast \
   -pix_fmt yuv420p -c:a libvorbis "$out/fb_25_44k.mkv"
ff -f lavfi -i "$(fbVideo 30000/1001)" -f lavfi -i "$(fbAudio 22050 0)" -c:v mpeg2video -q:v 4 \
   -c:a mp2 -b:a 64k "$out/fb_2997_22k.ts"
ff -f lavfi -i "$(fbVideo 15)" -f lavfi -i "$(fbAudio 22050 0)" -c:v mpeg4 -vtag XVID -q:v 4 \
   -c:a libmp3lame -b:a 64k "$out/fb_15_22k.avi"
ff -f lavfi -i "$(fbVideo 25)" -itsoffset 0.3 -f lavfi -i "$(fbAudio 44100 0.3)" -c:v libx264 \
   -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$out/fb_late_audio.mp4"
ff -f lavfi -i "$(fbVideo 30000/1001),select='not(eq(mod(n\,5)\,1))*not(eq(mod(n\,7)\,3))'" \
   -f lavfi -i "$(fbAudio 48000 0)" -fps_mode passthrough -c:v libx264 -preset veryfast \
   -pix_fmt yuv420p -c:a aac -b:a 128k "$out/fb_vfr.mkv"
# still image
ff -f lavfi -i "testsrc2=size=320x240" -frames:v 1 "$out/still.png"
# damaged files: truncated MP4 (moov first so that the head still opens), MP4 without its moov
# atom, random bytes, zero bytes, text named as video
ff -f lavfi -i "$V:duration=4" -f lavfi -i "$A:duration=4" -c:v libx264 -preset veryfast \
   -pix_fmt yuv420p -c:a aac -movflags +faststart "$out/faststart.mp4"
size=$(stat -c %s "$out/faststart.mp4")
head -c $((size * 6 / 10)) "$out/faststart.mp4" > "$out/truncated.mp4"
head -c $((size / 3)) "$out/clip.mp4" > "$out/no_moov.mp4"
cp "$out/clip.mp4" "$out/corrupt.mp4"
# overwrite the middle of the media data with noise, the same noise each time (the tests of
# damaged files expect what this damage gives; fresh random noise sometimes hits the headers)
csize=$(stat -c %s "$out/corrupt.mp4")
noise() {
  if command -v openssl >/dev/null; then
    openssl enc -aes-128-ctr -nosalt -K 000102030405060708090a0b0c0d0e0f \
      -iv 00000000000000000000000000000000 -in /dev/zero 2>/dev/null
  else
    cat /dev/urandom
  fi
}
(noise || true) | head -c $((csize / 4)) | dd of="$out/corrupt.mp4" bs=1 seek=$((csize / 3)) \
   count=$((csize / 4)) conv=notrunc status=none
head -c 65536 /dev/urandom > "$out/random.mp4"
: > "$out/empty.mp4"
printf 'This is not a video.\n' > "$out/text.avi"
# a name with spaces and characters outside ASCII
cp "$out/clip.mp4" "$out/Überraschung – clip ñ 1.mp4"

# MPEG-TS (one program with provider and service names, stream ids shown)
ff -f lavfi -i "$V:duration=1" -f lavfi -i "$A:duration=1" -c:v mpeg2video -c:a mp2 "$out/clip.ts"

# a numbered picture sequence (opened as seq_%03d.png) for the player
ff -f lavfi -i "testsrc2=size=160x120:rate=25" -frames:v 3 "$out/seq_%03d.png"

# vsync_gap.mp4: 25 fps with frames 10 and 11 missing, a gap of three frame durations after frame 9
ff -f lavfi -i "$V:duration=2" -vf "select='not(between(n\,10\,11))'" -vsync passthrough -c:v libx264 -preset veryfast -pix_fmt yuv420p -an "$out/vsync_gap.mp4"

# size_change.ts: MPEG-2 at 320x240 for 1 s, then at 160x120 for 1 s (size_change)
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=1" -c:v mpeg2video -q:v 4 "$out/size_change_a.ts"
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=1" -c:v mpeg2video -q:v 4 -output_ts_offset 1 "$out/size_change_b.ts"
cat "$out/size_change_a.ts" "$out/size_change_b.ts" > "$out/size_change.ts"
# Picture shapes: a grey picture with a white square in its middle and a red marker in its top
# left corner, as it is meant to be shown (shown width x height), stored at another size with
# a pixel aspect, or stored turned with a rotation in the file: 5 frames each.
#   shape NAME SHOWN_W SHOWN_H STORED_W STORED_H SAR TURN ROTATE
# TURN is the filter that turns the upright picture into the stored one ("-" for none); ROTATE
# the clockwise turn that shows it upright again. This ffmpeg writes a "rotate" tag into the
# display matrix the other way round, so the tag given is 360 - ROTATE.
shape() {
  local name=$1 sw=$2 sh=$3 w=$4 h=$5 sar=$6 turn=$7 rotate=$8
  local draw="drawbox=x=(iw-min(iw\,ih)/2)/2:y=(ih-min(iw\,ih)/2)/2:w=min(iw\,ih)/2:h=min(iw\,ih)/2:color=white:t=fill"
  draw="$draw,drawbox=x=0:y=0:w=min(iw\,ih)/6:h=min(iw\,ih)/6:color=red:t=fill"
  [ "$turn" != "-" ] && draw="$draw,$turn"
  draw="$draw,scale=$w:$h,setsar=$sar"
  ff -f lavfi -i "color=c=gray:size=${sw}x${sh}:rate=25:duration=0.2" -vf "$draw" \
     -c:v libx264 -preset ultrafast -pix_fmt yuv420p -an "$out/shape_tmp.mp4"
  if [ "$rotate" != 0 ]; then
    ff -i "$out/shape_tmp.mp4" -c copy -metadata:s:v:0 rotate=$(( (360 - rotate) % 360 )) \
       "$out/shape_$name.mp4"
    rm -f "$out/shape_tmp.mp4"
  else
    mv "$out/shape_tmp.mp4" "$out/shape_$name.mp4"
  fi
}
shape square_16x9 320 180 320 180 1 - 0
shape square_4x3 320 240 320 240 1 - 0
shape pal_16x9 1024 576 720 576 64/45 - 0
shape pal_4x3 768 576 720 576 16/15 - 0
shape ntsc_16x9 854 480 720 480 32/27 - 0
shape ntsc_4x3 640 480 720 480 8/9 - 0
shape hdv 1920 1080 1440 1080 4/3 - 0
shape rotate_90 180 320 320 180 1 transpose=cclock 90
shape rotate_180 320 180 320 180 1 hflip,vflip 180
shape rotate_270 180 320 320 180 1 transpose=clock 270

# cover_art.mp3: 2 s of tone with a 200x200 picture attached (orange, a blue marker in its top
# left corner)
ff -f lavfi -i "color=c=orange:size=200x200" -vf "drawbox=x=0:y=0:w=40:h=40:color=blue:t=fill" \
   -frames:v 1 "$out/cover.png"
ff -f lavfi -i "$A:duration=2" -i "$out/cover.png" -map 0 -map 1 -c:a libmp3lame -b:a 128k \
   -c:v png -disposition:v:0 attached_pic -id3v2_version 3 "$out/cover_art.mp3"

# rate_peak.mp4: 1.2 s, a plain picture for 0.5 s, then dense noise (an encoder holding bits back
# in the plain part spends them at once in the noisy one), 29.97 fps, stereo sound
ff -f lavfi -i "testsrc2=size=320x240:rate=30000/1001:duration=1.2,noise=alls=30:allf=t+u:enable='gte(t,0.5)'" \
   -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=1.2" -c:v libx264 -preset veryfast \
   -crf 16 -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 "$out/rate_peak.mp4"
# deep_444.mp4: 10-bit 4:4:4 H.264, 0.5 s, without sound
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=0.5" -c:v libx264 -preset veryfast \
   -pix_fmt yuv444p10le -an "$out/deep_444.mp4"
echo "$want" > "$stamp"
