// A level that travels as a link: the map's bytes, compressed with raw deflate
// (the browser's CompressionStream) and written in base64url, in the address's
// fragment, index.html#map=DATA&name=FILE. The fragment never leaves the browser:
// no host, the page's own included, is sent the map.
//
// window.sectorwalkLink: encode(bytes) gives DATA; decode(DATA) gives the bytes
// or throws a LinkError saying what is wrong with the link; fromHash(hash) reads
// a location's fragment. The page hands what decode gives to the viewer's loader
// and checks, as it does a file.
'use strict';

(function () {
  // The longest link Share makes, in characters. Browsers take far longer
  // addresses (Chromium two million characters), but what carries a link does
  // not: HTTP asks every part of the way to take addresses of at least 8,000
  // octets and promises nothing beyond, and mail and chat programs cut or refuse
  // longer ones. 8,000 characters carry about 6,000 bytes of deflate, a map of
  // 20 to 30 kB of text: the shipped level (4.7 kB) takes a link of about 2,000.
  const kLongestLink = 8000;
  // The most bytes a link's map may inflate to: far more than any link Share
  // makes holds, and a bound on what a hand-made link can make the page inflate.
  const kLongestLinkedMap = 1 << 20;  // bytes, 1 MiB

  class LinkError extends Error {}

  function toBase64url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1)
      throw new LinkError('not base64url');
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++)
      bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function encode(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return toBase64url(new Uint8Array(await new Response(stream).arrayBuffer()));
  }

  // Inflated, never past kLongestLinkedMap bytes.
  async function inflate(bytes) {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const chunks = [];
    let total = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done)
          break;
        total += value.length;
        if (total > kLongestLinkedMap) {
          reader.cancel().catch(() => {});
          throw new LinkError(`its map is longer than ${kLongestLinkedMap} bytes`);
        }
        chunks.push(value);
      }
    } catch (error) {
      if (error instanceof LinkError)
        throw error;
      throw new LinkError('not raw deflate');
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const chunk of chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return out;
  }

  // A map file is text: no control character but tab, line feed, vertical tab,
  // form feed and carriage return (any other byte, UTF-8 or not, is the author's).
  function isText(bytes) {
    for (const b of bytes)
      if ((b < 0x20 && !(b >= 0x09 && b <= 0x0d)) || b === 0x7f)
        return false;
    return true;
  }

  async function decode(data) {
    if (data === '')
      throw new LinkError('it carries no map');
    const bytes = await inflate(fromBase64url(data));
    if (!isText(bytes))
      throw new LinkError('not text');
    return bytes;
  }

  // A file name from a link: its last path component, in the characters a file
  // name of the page keeps; fallback when there is none.
  function fileName(text, fallback) {
    const last = (text || '').split(/[\\/]/).pop().replace(/[^A-Za-z0-9._ -]/g, '_').slice(0, 100);
    return last && last !== '.' && last !== '..' ? last : fallback;
  }

  // The map a location's fragment carries: { data, name } or null when it carries none.
  function fromHash(hash) {
    const fields = new URLSearchParams(hash.replace(/^#/, ''));
    if (!fields.has('map'))
      return null;
    return { data: fields.get('map'), name: fileName(fields.get('name'), 'linked-map.txt') };
  }

  // The link to the page (its address without query or fragment) carrying a map.
  function linkTo(pageAddress, data, name) {
    const base = pageAddress.split(/[?#]/)[0];
    return `${base}#map=${data}&name=${encodeURIComponent(fileName(name, 'map.txt'))}`;
  }

  window.sectorwalkLink = { kLongestLink, kLongestLinkedMap, LinkError, encode, decode, fromHash, linkTo, fileName };
})();
