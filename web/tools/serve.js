// Serves a folder of static files on 127.0.0.1 (for the page, its tests
// and its benchmarks). Run alone: node serve.js FOLDER [PORT]
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
};

// Resolves with {url, close} once the server listens; port 0 lets the
// system pick one.
function serve(folder, port = 0) {
    const root = path.resolve(folder);
    return new Promise((resolve, reject) => {
        const server = http.createServer((request, response) => {
            let name;
            try {
                name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
            } catch {
                response.writeHead(400).end();
                return;
            }
            const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
            const stat = file.startsWith(root + path.sep) && fs.statSync(file, {throwIfNoEntry: false});
            if (!['GET', 'HEAD'].includes(request.method) || !stat || !stat.isFile()) {
                response.writeHead(404).end();
                return;
            }
            response.writeHead(200, {
                'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                'Content-Length': stat.size,
                'Cache-Control': 'no-cache',
                'X-Content-Type-Options': 'nosniff',
            });
            if (request.method === 'HEAD')
                response.end();
            else
                fs.createReadStream(file).pipe(response);
        });
        server.on('error', reject);
        server.listen(port, '127.0.0.1', () => resolve({
            url: `http://127.0.0.1:${server.address().port}/`,
            close: () => new Promise(done => server.close(done)),
        }));
    });
}

if (require.main === module) {
    const [folder, port = '8414'] = process.argv.slice(2);
    serve(folder, Number(port)).then(({url}) => {
        console.log(`Serving ${folder} at ${url}`);
        console.log('Open that address in a browser; Ctrl+C stops the server.');
    }, error => {
        console.error(`serve: ${error.message}`);
        process.exit(1);
    });
}

module.exports = {serve};
