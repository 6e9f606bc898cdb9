/*
 * Holds the cam page script and the site style sheet as string constants for the service to send
 * from /static/. The script does nothing on a page without an element with id "cam". It reads the
 * cam's name and the shown picture's id from that element's data attributes. Each reply updates
 * the age text, and replaces the picture, facts and history only when the id differs from the
 * shown one. A failed or non-OK reply is ignored, and the next poll is scheduled in finally only
 * after the current one ends, so polls never overlap.
 */
#include "service/site/pages/static_files.h"

namespace kestrava::service {

// Polls the cam's JSON every 3 s and, when a newer picture is there, swaps
// it in with its facts and history; the URLs carry the picture id, so the
// browser cannot show a cached older picture.
const std::string_view kCamScript = R"js('use strict';
(function () {
  const root = document.getElementById('cam');
  if (!root) return;
  const name = root.dataset.name;
  const pollMs = 3000;
  let shown = root.dataset.picture;

  function setText(id, value) {
    const element = document.getElementById(id);
    if (element) element.textContent = value;
  }

  function showHistory(history) {
    const list = document.getElementById('cam-history');
    if (!list) return;
    const items = history.map(function (picture) {
      const image = document.createElement('img');
      image.src = picture.url;
      image.width = picture.width;
      image.height = picture.height;
      image.alt = 'Picture sent ' + picture.sentText;
      const link = document.createElement('a');
      link.href = picture.url;
      link.appendChild(image);
      const item = document.createElement('li');
      item.appendChild(link);
      return item;
    });
    list.replaceChildren.apply(list, items);
  }

  function show(cam) {
    setText('cam-age', cam.age);
    if (String(cam.id) === shown) return;
    shown = String(cam.id);
    const picture = document.getElementById('cam-picture');
    picture.width = cam.width;
    picture.height = cam.height;
    picture.src = cam.url;
    picture.hidden = false;
    const waiting = document.getElementById('cam-waiting');
    if (waiting) waiting.remove();
    setText('cam-game', cam.game);
    setText('cam-message', cam.message);
    const time = document.getElementById('cam-time');
    if (time) {
      time.dateTime = cam.sent;
      time.textContent = cam.sentText;
    }
    showHistory(cam.history);
    root.dataset.picture = shown;
  }

  function poll() {
    fetch('/cam/' + encodeURIComponent(name) + '.json', {cache: 'no-store'})
      .then(function (reply) { return reply.ok ? reply.json() : null; })
      .then(function (cam) { if (cam) show(cam); })
      .catch(function () {})
      .finally(function () { setTimeout(poll, pollMs); });
  }
  setTimeout(poll, pollMs);
})();
)js";

// Styles the header and footer that RenderPage writes, the cam list and cam cards, the large
// picture and its history strip, and the error and warning paragraphs of the sign-up page. The
// large picture and thumbnails keep their aspect ratio with height auto, and the lists wrap with
// flex.
const std::string_view kStyleSheet = R"css(body {
  font-family: "DejaVu Sans", sans-serif;
  margin: 0;
  color: #222;
  background: #f4f4f0;
}
header, footer {
  display: flex;
  gap: 1em;
  align-items: baseline;
  padding: 0.6em 1em;
  background: #2b3a42;
  color: #eee;
}
header a, footer a { color: #eee; }
.site-name { font-weight: bold; font-size: 1.3em; text-decoration: none; }
main { padding: 1em; max-width: 70em; }
#cam-list {
  list-style: none;
  padding: 0;
  display: flex;
  flex-wrap: wrap;
  gap: 1em;
}
.cam {
  display: flex;
  flex-direction: column;
  width: 20em;
  background: #fff;
  padding: 0.5em;
  border-radius: 4px;
}
.thumb { width: 100%; height: auto; }
.cam-name { font-weight: bold; }
.cam-age { color: #666; font-size: 0.9em; }
#cam-picture { max-width: 100%; height: auto; }
.cam-facts dt { font-weight: bold; }
.cam-facts dd { margin: 0 0 0.5em 0; }
#cam-history {
  list-style: none;
  padding: 0;
  display: flex;
  flex-wrap: wrap;
  gap: 0.5em;
}
#cam-history img { width: 10em; height: auto; }
.error { color: #a00; font-weight: bold; }
.warning { color: #664; }
)css";

}  // namespace kestrava::service
