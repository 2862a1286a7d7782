// The benchmark's peer: the official MCP TypeScript SDK's own server, McpServer on its Streamable
// HTTP transport, stateless and answering with JSON (no event streams), as the SDK documents a
// stateless server: a new server and transport for every request. It offers get_stats with the
// same result as tocka's, checks the same bearer token and listens on 127.0.0.1.
//
//   node bench/mcp/sdk_server.mjs PORT TOKEN STATS_JSON
//
// Prints "listening" once it accepts connections. The SDK comes from tests/e2e/mcp-client
// (scripts/setup-deps installs it there from the committed package-lock).
import http from 'node:http';
import { McpServer } from '../../tests/e2e/mcp-client/node_modules/@modelcontextprotocol/sdk/dist/esm/server/mcp.js';
import { StreamableHTTPServerTransport } from '../../tests/e2e/mcp-client/node_modules/@modelcontextprotocol/sdk/dist/esm/server/streamableHttp.js';

const [port, token, statsJson] = process.argv.slice(2);
const stats = JSON.parse(statsJson);

function makeServer() {
    const server = new McpServer({ name: 'tocka', title: 'tocka', version: '1.0' });
    server.registerTool('get_stats', {
        title: 'Get click stats',
        description: "tocka's on-device click counts: today, the last 7 days, and the current daily streak.",
        annotations: { readOnlyHint: true, openWorldHint: false },
    }, async () => ({ content: [{ type: 'text', text: JSON.stringify(stats) }], structuredContent: stats }));
    return server;
}

http.createServer(async (request, response) => {
    if (request.headers.authorization !== `Bearer ${token}`) {
        response.writeHead(401, { 'Content-Type': 'text/plain' }).end('Missing or wrong bearer token\n');
        return;
    }
    const chunks = [];
    for await (const chunk of request) chunks.push(chunk);
    let body;
    try {
        body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
    } catch {
        response.writeHead(400).end();
        return;
    }
    const server = makeServer();
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
    response.on('close', () => {
        transport.close();
        server.close();
    });
    await server.connect(transport);
    await transport.handleRequest(request, response, body);
}).listen(Number(port), '127.0.0.1', () => console.log('listening'));
