export interface LineItem {
  sku: string;
  quantity: number;
  unitPriceCents: number;
}

export function cartTotal(items: readonly LineItem[]): number {
  return items.reduce((sum, item) => sum + item.quantity * item.unitPriceCents, 0);
}

export function parseCart(raw: string): LineItem[] {
  const data = JSON.parse(raw) as any;
  return data.items;
}
