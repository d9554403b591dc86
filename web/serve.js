// A static file server for the web build on 127.0.0.1, for trying the pages
// out (scripts/serve-web.sh) and for the browser tests. Usage as a program:
// node web/serve.js FOLDER PORT. Port 0 takes any free port.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css',
  '.json': 'application/json', '.wasm': 'application/wasm',
};

// Resolves once the server listens; gives the server and its port.
function serve(folder, port) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    let name;
    try {
      name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch (error) {
      response.writeHead(400).end();  // not a path
      return;
    }
    const file = path.join(root, name.endsWith('/') ? `${name}index.html` : name);
    // Nothing outside the folder is served.
    if (file !== root && !file.startsWith(root + path.sep)) {
      response.writeHead(403).end();
      return;
    }
    fs.readFile(file, (error, bytes) => {
      if (error) {
        response.writeHead(404, { 'Content-Type': 'text/plain' }).end(`${name}: not found\n`);
        return;
      }
      response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      response.end(bytes);
    });
  });
  return new Promise((resolve, reject) => {
    server.on('error', reject);
    server.listen(port, '127.0.0.1', () => resolve({ server, port: server.address().port }));
  });
}

if (require.main === module) {
  const [folder, port] = process.argv.slice(2);
  serve(folder, Number(port || 8080)).then(({ port: listening }) => {
    console.log(`Serving ${folder} on http://127.0.0.1:${listening}/ (Ctrl-C ends)`);
  }, (error) => {
    console.error(`serve-web: ${error.message}`);
    process.exit(1);
  });
}

module.exports = { serve };
