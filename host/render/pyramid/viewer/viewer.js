// SPDX-License-Identifier: Apache-2.0
// The viewer of a tile pyramid written by qvl-render --tiles: the tiles in a
// Leaflet map of a plain (non-geographic) coordinate system, a search box that
// finds a node by its id or label and flies to it, and, on a click, the id,
// label and attributes of the node under the pointer.
//
// Map coordinates are level-0 pixels: longitude x to the right, latitude -y
// (y counts down from the top). Nothing is loaded but the tiles in view and,
// on demand, the small data files beside them: {z}/{x}/{y}.json (the nodes
// reaching into that tile) and search/{bucket}.json (the ids and labels whose
// key hashes to that bucket). From file://, where a page may not read files,
// the same data comes from the twin scripts {z}/{x}/{y}.js and
// search/{bucket}.js, each calling qvlData(path, data).
(function () {
  'use strict';
  const config = window.QVL_PYRAMID;
  const tileSize = config.tileSize;
  const top = config.topLevel;
  const EMPTY_TILE = 'data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7';

  // Data files, each loaded once: path (without extension) -> Promise of the
  // data, or of null when there is no such file.
  const loaded = new Map();
  const waiting = new Map();
  const fromFiles = window.location.protocol === 'file:';

  window.qvlData = function (path, data) {
    const resolve = waiting.get(path);
    if (resolve) {
      waiting.delete(path);
      resolve(data);
    }
  };

  function loadScript(path) {
    return new Promise((resolve) => {
      waiting.set(path, resolve);
      const script = document.createElement('script');
      script.src = path + '.js';
      const done = () => {
        script.remove();
        if (waiting.get(path) === resolve) {
          waiting.delete(path);
          resolve(null);
        }
      };
      script.onload = done;
      script.onerror = done;
      document.head.appendChild(script);
    });
  }

  function loadJson(path) {
    return fetch(path + '.json')
      .then((response) => (response.ok ? response.json() : null))
      .catch(() => null);
  }

  function load(path) {
    if (!loaded.has(path))
      loaded.set(path, fromFiles ? loadScript(path) : loadJson(path));
    return loaded.get(path);
  }

  // The search key of a text: without surrounding white space, ASCII letters
  // in lower case; and its bucket, FNV-1a of the key's UTF-8 bytes.
  function searchKey(text) {
    return text.trim().replace(/[A-Z]/g, (c) => c.toLowerCase());
  }
  function bucketOf(key) {
    let hash = 0x811c9dc5;
    for (const byte of new TextEncoder().encode(key)) {
      hash ^= byte;
      hash = Math.imul(hash, 0x01000193) >>> 0;
    }
    return hash % config.searchBuckets;
  }

  const map = L.map('map', {
    crs: L.CRS.Simple,
    minZoom: 0,
    maxZoom: top + 3,
    zoomSnap: 1,
    attributionControl: false,
    fadeAnimation: false,
  });
  map.getContainer().style.background = config.background;
  const bounds = L.latLngBounds([-tileSize, 0], [0, tileSize]);
  const tiles = L.tileLayer('{z}/{x}/{y}.png', {
    tileSize: tileSize,
    minZoom: 0,
    maxNativeZoom: top,
    maxZoom: top + 3,
    bounds: bounds,
    noWrap: true,
    errorTileUrl: EMPTY_TILE,
  }).addTo(map);
  map.fitBounds(bounds);

  // Whether the point (x, y) lies inside the outline (even-odd, as nodes
  // are filled) or, without one, inside the box.
  function contains(node, x, y) {
    const outline = node.outline;
    if (!outline || outline.length < 3) {
      const [x0, y0, x1, y1] = node.box;
      return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }
    let inside = false;
    for (let i = 0, j = outline.length - 1; i < outline.length; j = i++) {
      const [xi, yi] = outline[i];
      const [xj, yj] = outline[j];
      if (yi > y !== yj > y && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi)
        inside = !inside;
    }
    return inside;
  }

  // The topmost node at level-0 point (x, y) in the data of the tile under
  // it at the level shown (the deepest level with data at most), or null.
  function nodeAt(x, y) {
    const z = Math.max(0, Math.min(top, Math.round(map.getZoom())));
    const scale = Math.pow(2, z) / tileSize;
    const tx = Math.floor(x * scale);
    const ty = Math.floor(y * scale);
    if (tx < 0 || ty < 0 || tx >= Math.pow(2, z) || ty >= Math.pow(2, z))
      return Promise.resolve(null);
    return load(z + '/' + tx + '/' + ty).then((data) => {
      const nodes = (data && data.nodes) || [];
      for (let i = nodes.length - 1; i >= 0; --i)
        if (contains(nodes[i], x, y))
          return nodes[i];
      return null;
    });
  }

  function row(table, name, value) {
    const tr = table.insertRow();
    tr.insertCell().textContent = name;
    tr.insertCell().textContent = value;
  }

  // The popup of a node: its id as the heading, then its label and each
  // attribute (values as their JSON text, strings as they are).
  function describe(node) {
    const box = document.createElement('div');
    box.className = 'qvl-node';
    const heading = document.createElement('h3');
    heading.textContent = node.id;
    box.appendChild(heading);
    const table = document.createElement('table');
    if (node.label !== undefined && node.label !== null)
      row(table, 'label', node.label);
    for (const [name, value] of Object.entries(node.attributes || {}))
      row(table, name, typeof value === 'string' ? value : JSON.stringify(value));
    box.appendChild(table);
    return box;
  }

  function showNode(node, latlng) {
    L.popup().setLatLng(latlng).setContent(describe(node)).openOn(map);
  }

  map.on('click', (event) => {
    const x = event.latlng.lng;
    const y = -event.latlng.lat;
    nodeAt(x, y).then((node) => {
      if (node)
        showNode(node, event.latlng);
      else
        map.closePopup();
    });
  });

  // Finds the node whose id or label has the key of text, flies to it (so
  // that it fills about a quarter of the view), and shows it. Resolves to the
  // search entry found, or null.
  // The search entry [key, id, label, centre x, centre y, larger side] of
  // the node whose id or label has the key of text, or null.
  function find(text) {
    const key = searchKey(text);
    if (key === '')
      return Promise.resolve(null);
    return load('search/' + bucketOf(key)).then(
      (entries) => (entries || []).find((entry) => entry[0] === key) || null);
  }

  function search(text) {
    const status = document.getElementById('qvl-search-status');
    return find(text).then((found) => {
      if (!found) {
        status.textContent = 'no node with id or label "' + text.trim() + '"';
        return null;
      }
      status.textContent = '';
      const [, id, label, cx, cy, side] = found;
      const size = map.getSize();
      const fit = Math.log2(Math.min(size.x, size.y) / 4 / Math.max(side, 1e-9));
      const zoom = Math.max(0, Math.min(map.getMaxZoom(), Math.floor(fit)));
      const at = L.latLng(-cy, cx);
      map.once('moveend', () => {
        nodeAt(cx, cy).then((node) => {
          showNode(node && node.id === id ? node : {id: id, label: label}, at);
        });
      });
      map.flyTo(at, zoom);
      return found;
    });
  }

  const SearchBox = L.Control.extend({
    options: {position: 'topright'},
    onAdd: function () {
      const box = L.DomUtil.create('div', 'qvl-search');
      const input = L.DomUtil.create('input', '', box);
      input.id = 'qvl-search';
      input.type = 'search';
      input.placeholder = 'id or label';
      const status = L.DomUtil.create('div', 'qvl-search-status', box);
      status.id = 'qvl-search-status';
      L.DomEvent.disableClickPropagation(box);
      L.DomEvent.on(input, 'keydown', (event) => {
        if (event.key === 'Enter')
          search(input.value);
      });
      return box;
    },
  });
  new SearchBox().addTo(map);

  // For scripts driving the page (and tests): the map, its tile layer, the
  // search (flying) and the lookup behind it, and the node at a point.
  window.qvlViewer = {map: map, tiles: tiles, search: search, find: find, nodeAt: nodeAt};
})();
