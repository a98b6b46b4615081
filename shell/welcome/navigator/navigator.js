// Welcome page helpers for a desktop browser that opens index.html by itself
// (the program's own page view does not run scripts).

// Stretches the element to the height of the window.
function setFullHeight(id) {
  var el = document.getElementById(id);
  if (!el) return;
  var h = window.innerHeight || document.documentElement.clientHeight || document.body.clientHeight;
  el.style.height = h + "px";
}

// Dims a picture link while the pointer rests on it.
function changeImageState(img, over) {
  img.style.opacity = over ? "0.8" : "1";
}
