// An MCP client made with the official TypeScript SDK, driven one line at a time.
//
//   node client.mjs CONFIG
//
// CONFIG is a client set-up as tocka's "Other clients (JSON)" snippet gives it: the server
// "tocka" under "mcpServers", with its "url" and "headers". The client connects with the SDK's
// Streamable HTTP transport (initialize, notifications/initialized, then its attempt to open the
// GET event stream) and prints one JSON line:
//   {"connected":true,"protocolVersion":...,"serverInfo":{...}}
// Then it reads commands from standard input, one JSON object a line, and answers each with one
// JSON line on standard output:
//   {"op":"list"}                           -> {"tools":[names in order]}
//   {"op":"call","name":N,"arguments":{...}} -> {"result":<the tool result>}
//   {"op":"http"}                           -> {"http":["POST 200", "GET 405", ...]} every HTTP
//                                              exchange so far, in the order they were answered
//   {"op":"close"}                          -> {"closed":true}, then the client ends
// A failure answers {"error":"..."}; the client goes on with the next command.
import { readFileSync } from 'node:fs';
import { createInterface } from 'node:readline';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const say = (value) => process.stdout.write(JSON.stringify(value) + '\n');

const config = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const server = config.mcpServers.tocka;

// Every exchange the transport makes, as "METHOD STATUS" ("METHOD failed: reason" without an answer).
const exchanges = [];
const loggingFetch = async (url, init) => {
    const method = init?.method ?? 'GET';
    try {
        const response = await fetch(url, init);
        exchanges.push(`${method} ${response.status}`);
        return response;
    } catch (error) {
        exchanges.push(`${method} failed: ${error.message}`);
        throw error;
    }
};

const transport = new StreamableHTTPClientTransport(new URL(server.url), {
    requestInit: { headers: server.headers },
    fetch: loggingFetch,
});
const client = new Client({ name: 'tocka-e2e', version: '1.0.0' });
const transportErrors = [];
client.onerror = (error) => transportErrors.push(String(error?.message ?? error));

try {
    await client.connect(transport);
} catch (error) {
    say({ error: `connect: ${error.message}` });
    process.exit(1);
}
say({ connected: true, protocolVersion: transport.protocolVersion, serverInfo: client.getServerVersion() });

const lines = createInterface({ input: process.stdin });
for await (const line of lines) {
    if (!line.trim()) continue;
    let command;
    try {
        command = JSON.parse(line);
    } catch (error) {
        say({ error: `not a command: ${error.message}` });
        continue;
    }
    try {
        switch (command.op) {
        case 'list': {
            const { tools } = await client.listTools();
            say({ tools: tools.map((tool) => tool.name) });
            break;
        }
        case 'call': {
            const result = await client.callTool({ name: command.name, arguments: command.arguments ?? {} });
            say({ result });
            break;
        }
        case 'http':
            say({ http: exchanges, transportErrors });
            break;
        case 'close':
            await client.close();
            say({ closed: true });
            process.exit(0);
            break;
        default:
            say({ error: `unknown op ${command.op}` });
        }
    } catch (error) {
        say({ error: error.message });
    }
}
await client.close();
