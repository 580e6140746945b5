// The surf bars' clock: the hidden frame writes the seconds left into clock_display and empties
// it at the end; the unit beside it follows the number and goes with it.
document.addEventListener("DOMContentLoaded", function () {
  var clock = document.getElementById("clock_display");
  var unit = document.getElementById("clock_unit");
  function Show_Unit() {
    var seconds = clock.textContent.trim();
    unit.textContent = seconds === "" ? "" : seconds === "1" ? "second" : "seconds";
  }
  new MutationObserver(Show_Unit).observe(clock, { childList: true, characterData: true, subtree: true });
  Show_Unit();
});
